; A line with the background off: the frame starts with the background on;
; at the sprite-0 hit (line 100) the program leaves only the sprites on, so
; lines 100-239 show the backdrop colour $21.
BACKDROP = $21

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
frame:
  jsr scroll_home
  lda #$1E
  sta PPUMASK           ; sprite 0 (x 0) hits in the shown left column
@hit_clear:
  bit PPUSTATUS
  bvs @hit_clear
@hit:
  bit PPUSTATUS
  bvc @hit
  lda #$10
  sta PPUMASK           ; sprites only
@vbl:
  bit PPUSTATUS
  bpl @vbl
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

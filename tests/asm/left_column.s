; The leftmost 8 pixels hidden ($2001 bits 1 and 2): lines 0-99 with both
; hidden show the backdrop ($21) there, not black; from the sprite-0 hit
; (sprite 0 moved to x 128) on line 100 only the sprites are hidden, and the
; background ($27) stays under sprite 1 (x 0, lines 150-157).
BACKDROP = $21

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
  lda #128
  sta $0203
  lda #149
  sta $0204
  lda #1
  sta $0205
  lda #0
  sta $0206
  sta $0207
  lda #>$0200
  sta OAMDMA
frame:
  jsr scroll_home
  lda #$18
  sta PPUMASK           ; both hidden in the left column
@hit_clear:
  bit PPUSTATUS
  bvs @hit_clear
@hit:
  bit PPUSTATUS
  bvc @hit
  lda #$1A
  sta PPUMASK           ; only the sprites hidden there
@vbl:
  bit PPUSTATUS
  bpl @vbl
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

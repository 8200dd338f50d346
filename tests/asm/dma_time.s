; Sprite DMA takes time: at the sprite-0 hit (sprite 0 moved to x 160, line
; 100) the program copies sprite memory ($4014) and then turns the
; background off. The copy halts the processor for 513 or 514 cycles, about
; four and a half lines, so the backdrop ($21) starts at line 105, not 100.
BACKDROP = $21

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
  lda #160
  sta $0203
  lda #>$0200
  sta OAMDMA
frame:
  jsr scroll_home
  lda #$1E
  sta PPUMASK
@hit_clear:
  bit PPUSTATUS
  bvs @hit_clear
@hit:
  bit PPUSTATUS
  bvc @hit
  lda #>$0200
  sta OAMDMA
  lda #$16
  sta PPUMASK           ; background off
@vbl:
  bit PPUSTATUS
  bpl @vbl
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

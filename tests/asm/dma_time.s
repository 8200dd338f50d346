; Sprite DMA takes time: at the sprite-0 hit (sprite 0 moved to x 160, line
; 100) the program turns rendering off, copies sprite memory ($4014) and
; turns rendering on again. The copy halts the processor for 513 or 514
; cycles, about four and a half lines, so lines 100-104 show the backdrop
; ($21) and the background ($27) is back from line 105.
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
  lda #$00
  sta PPUMASK           ; rendering off (a DMA while drawing upsets sprite memory)
  lda #>$0200
  sta OAMDMA
  lda #$1E
  sta PPUMASK           ; on again
@vbl:
  bit PPUSTATUS
  bpl @vbl
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

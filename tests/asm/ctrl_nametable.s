; Reading $2002 in vertical blank with the NMI off leaves $2000 alone: the
; program selects name table $2400 and polls $2002 for the vertical blank
; with the NMI off; every frame is drawn from $2400 (row 0 tile 3 in $12,
; then tile 2 in $2A), never from $2000 (tile 1, $27).

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0

.include "picture_rules.inc"

.segment "CODE"
reset:
  jsr setup
frame:
  lda #$01
  sta PPUCTRL
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #$0A
  sta PPUMASK           ; background only
@vbl:
  bit PPUSTATUS
  bpl @vbl
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

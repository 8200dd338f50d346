; A test program that asks for the reset button ($81) and waits for it.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  print_line "press reset"
  lda #$81
  sta STATUS
forever:
  jmp forever

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

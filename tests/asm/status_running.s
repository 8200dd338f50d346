; A test program that never finishes: the status says "running" for ever.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  check 1, "waiting for ever"
forever:
  jmp forever

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

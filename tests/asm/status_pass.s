; A test program that passes: two checks through the battery-RAM status.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  check 1, "one plus one"
  lda #1
  clc
  adc #1
  expect_a 2
  check 2, "shift left"
  lda #$21
  asl a
  expect_a $42
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

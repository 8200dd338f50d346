; A test program that fails its second check after a few frames of work.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #$80
  sta $2000
  check 1, "counting frames"
  lda #3
  jsr WaitFrames
  lda #3
  expect_a 3
  check 2, "three is four"
  lda #3
  expect_a 4
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

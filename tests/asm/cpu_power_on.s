; The processor at power-on, as the reset sequence leaves it: the stack
; pointer at $FD and P = $34 (I set; PHP shows B and bit 5 as always).
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  php
  pla
  sta $10
  tsx
  stx $11
  ldx #$FF
  txs
  jsr StatusBegin
  check 1, "P = $34 at power-on"
  lda $10
  expect_a $34
  check 2, "SP = $FD at power-on"
  lda $11
  expect_a $FD
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

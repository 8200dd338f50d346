; An MMC1 board shows the first 8 KB of its pattern ROM at power-on, before
; the program writes any pattern-bank register.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $10, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin

  check 1, "pattern ROM byte 0 at $0000"
  ldx #$00
  lda #$00
  jsr SetPpuAddress
  lda $2007
  lda $2007
  expect_a $C3

  check 2, "pattern ROM byte $1FFF at $1FFF"
  ldx #$1F
  lda #$FF
  jsr SetPpuAddress
  lda $2007
  lda $2007
  expect_a $3C
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

.segment "CHARS"
  .byte $C3
  .res $1FFE, $00
  .byte $3C

; Reads of the write-only picture registers give the port's latch: the last
; value written to any picture register, not the read buffer.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  ; $11 into the read buffer, so that it differs from the latch.
  ldx #$24
  lda #$00
  jsr SetPpuAddress
  lda #$11
  sta $2007
  ldx #$24
  lda #$00
  jsr SetPpuAddress
  lda $2007

  check 1, "$2000, $2001, $2003, $2005, $2006 read the last value written"
  lda #$A5
  sta $2003
  lda $2000
  expect_a $A5
  lda $2001
  expect_a $A5
  lda $2003
  expect_a $A5
  lda $2005
  expect_a $A5
  lda $2006
  expect_a $A5

  check 2, "a data-port write charges the latch too"
  lda #$3C
  sta $2007
  lda $3FFD       ; $2005 mirrored
  expect_a $3C
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

; $2007 reads of the palette answer at once and load the read buffer with
; the name-table byte the palette covers ($2F00-$2FFF).
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  ldx #$2F
  lda #$01
  jsr SetPpuAddress
  lda #$5E
  sta $2007       ; $2F01
  ldx #$3F
  lda #$01
  jsr SetPpuAddress
  lda #$2A
  sta $2007       ; $3F01

  check 1, "a palette read answers at once"
  ldx #$3F
  lda #$01
  jsr SetPpuAddress
  lda $2007
  expect_a $2A

  check 2, "and leaves the name-table byte under it in the buffer"
  ldx #$20
  lda #$00
  jsr SetPpuAddress
  lda $2007
  expect_a $5E

  check 3, "$3F21 reads as $3F01"
  ldx #$3F
  lda #$21
  jsr SetPpuAddress
  lda $2007
  expect_a $2A

  check 4, "name-table reads stay buffered"
  ldx #$20
  lda #$10
  jsr SetPpuAddress
  lda #$11
  sta $2007
  ldx #$20
  lda #$10
  jsr SetPpuAddress
  lda $2007
  lda $2007
  expect_a $11
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

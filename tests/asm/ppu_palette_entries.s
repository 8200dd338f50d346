; Palette entries $3F04, $3F08 and $3F0C hold bytes of their own (read back
; as written); only $3F10, $3F14, $3F18 and $3F1C mirror $3F00-$3F0C.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  ldx #$3F
  lda #$00
  jsr SetPpuAddress
  ldx #0
: lda values,x
  sta $2007
  inx
  cpx #16
  bne :-

  check 1, "$3F04, $3F08, $3F0C read back as written"
  ldx #$3F
  lda #$04
  jsr SetPpuAddress
  lda $2007
  expect_a $14
  ldx #$3F
  lda #$08
  jsr SetPpuAddress
  lda $2007
  expect_a $18
  ldx #$3F
  lda #$0C
  jsr SetPpuAddress
  lda $2007
  expect_a $1C

  check 2, "the backdrop stays $3F00"
  ldx #$3F
  lda #$00
  jsr SetPpuAddress
  lda $2007
  expect_a $10

  check 3, "$3F14 mirrors $3F04, both ways"
  ldx #$3F
  lda #$14
  jsr SetPpuAddress
  lda $2007
  expect_a $14
  ldx #$3F
  lda #$18
  jsr SetPpuAddress
  lda #$2B
  sta $2007
  ldx #$3F
  lda #$08
  jsr SetPpuAddress
  lda $2007
  expect_a $2B
  ldx #$3F
  lda #$00
  jsr SetPpuAddress
  lda $2007
  expect_a $10
  jmp StatusPass

values:
  .byte $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $1A, $1B, $1C, $1D, $1E, $1F

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

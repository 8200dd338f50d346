; $2004 reads leave OAMADDR alone, and byte 2 of each sprite (the
; attributes) reads back with bits 2-4 clear.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin

  check 1, "a $2004 read does not advance OAMADDR"
  lda #$10
  sta $2003
  lda #$5A
  sta $2004
  lda #$6B
  sta $2004
  lda #$10
  sta $2003
  lda $2004
  expect_a $5A
  lda $2004
  expect_a $5A

  check 2, "writes still advance it"
  lda #$11
  sta $2003
  lda $2004
  expect_a $6B

  check 3, "attribute bytes read back without bits 2-4"
  lda #$12
  sta $2003
  lda #$FF
  sta $2004
  sta $2004
  lda #$12
  sta $2003
  lda $2004
  expect_a $E3
  lda #$13
  sta $2003
  lda $2004
  expect_a $FF
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

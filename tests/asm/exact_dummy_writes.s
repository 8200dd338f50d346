; Read-modify-write instructions write twice: the value they read, then the
; result. On the sprite memory port ($2004) each write lands at the next
; address, so both show.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

; OAM bytes 0-3 <- $10 $20 $30 $40, address back at 0.
Fill:
  lda #0
  sta $2003
  lda #$10
  sta $2004
  lda #$20
  sta $2004
  lda #$30
  sta $2004
  lda #$40
  sta $2004
  lda #0
  sta $2003
  rts

; A <- OAM byte X.
ReadOam:
  stx $2003
  lda $2004
  rts

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta $2000
  sta $2001

  check 1, "INC $2004 writes the value it read to byte 0"
  jsr Fill
  inc $2004       ; reads $10; writes $10 to byte 0, then $11 to byte 1
  ldx #0
  jsr ReadOam
  expect_a $10

  check 2, "and the result to byte 1"
  ldx #1
  jsr ReadOam
  expect_a $11

  check 3, "ASL $2004 likewise"
  jsr Fill
  asl $2004       ; reads $10; writes $10, then $20 to byte 1
  ldx #1
  jsr ReadOam
  expect_a $20

  check 4, "the address has moved by two"
  jsr Fill
  asl $2004
  lda #$77
  sta $2004       ; byte 2 after the ASL's two writes
  lda #$88
  sta $2004       ; byte 3
  ldx #3
  jsr ReadOam
  expect_a $88
  jmp StatusPass

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

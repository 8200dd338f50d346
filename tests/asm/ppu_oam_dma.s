; Sprite DMA ($4014) copies its page into sprite memory from OAMADDR on,
; wrapping past byte 255 to byte 0.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

PAGE = $0300

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  ldx #0
: txa
  sta PAGE,x
  inx
  bne :-
  lda #4
  sta $2003
  lda #>PAGE
  sta $4014

  check 1, "the copy starts at OAMADDR"
  lda #4
  sta $2003
  lda $2004
  expect_a $00
  lda #8
  sta $2003
  lda $2004
  expect_a $04

  check 2, "and wraps to byte 0"
  lda #3
  sta $2003
  lda $2004
  expect_a $FF
  lda #0
  sta $2003
  lda $2004
  expect_a $FC
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

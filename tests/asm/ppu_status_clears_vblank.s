; Reading $2002 takes the vertical-blank flag down: a program that waits
; for the flag sees each vertical blank once.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin

  check 1, "the read that sees bit 7 clears it"
: bit $2002
  bpl :-
  lda $2002
  and #$80
  expect_a $00

  check 2, "the next vertical blank raises it again"
: bit $2002
  bpl :-
: bit $2002       ; and the one after
  bpl :-
  lda $2002
  and #$80
  expect_a $00

  check 3, "the read still resets the address toggle"
  lda #$20
  sta $2006       ; a first half
  bit $2002
  lda #$20
  sta $2006
  lda #$40
  sta $2006       ; $2040
  lda #$77
  sta $2007
  ldx #$20
  lda #$40
  jsr SetPpuAddress
  lda $2007
  lda $2007
  expect_a $77
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

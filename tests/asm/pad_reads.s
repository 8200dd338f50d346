; An official pad after its eight buttons: every further read of $4016
; gives bit 0 = 1 (no button is held here, so the eight give 0).
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #1
  sta $4016
  lda #0
  sta $4016

  check 1, "the eight buttons: none held"
  ldx #8
: lda $4016
  and #$01
  expect_a $00
  dex
  bne :-

  check 2, "reads 9-40 give bit 0 = 1"
  ldx #32
: lda $4016
  and #$01
  expect_a $01
  dex
  bne :-
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

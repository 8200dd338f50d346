; Power-on and the reset button: the processor comes up with SP = $FD and I
; set; a reset takes SP three lower and sets I, silences the sound (the
; length counters read 0 in $4015) and lowers the frame interrupt flag. The
; program asks for the reset button ($81) once, with a length counter
; running and the frame flag up.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"
.include "exact_delay.inc"

MARK     = $0300  ; $A5 once the reset was asked for (work RAM survives it)
SP_SEEN  = $0301
P_SEEN   = $0302
APU_SEEN = $0303

reset:
  tsx
  stx SP_SEEN
  php
  pla
  sta P_SEEN
  lda $4015
  sta APU_SEEN
  sei
  ldx #$FF
  txs
  lda #0
  sta $2000
  lda MARK
  cmp #$A5
  bne power_on
  jmp after_reset
power_on:

  jsr StatusBegin
  check 1, "at power-on SP is $FD"
  lda SP_SEEN
  expect_a $FD

  check 2, "and I is set"
  lda P_SEEN
  and #$04
  expect_a $04

  ; A length counter running and the frame flag up, then the reset.
  lda #$01
  sta $4015
  lda #$00
  sta $4000
  lda #$F8
  sta $4003
  lda #$00
  sta $4017
  ldy #24
  jsr Delay
  lda #$A5
  sta MARK
  lda #$81
  sta STATUS
: jmp :-

after_reset:
  jsr StatusBegin
  check 3, "a reset takes SP three lower"
  lda SP_SEEN
  expect_a $FC

  check 4, "and sets I"
  lda P_SEEN
  and #$04
  expect_a $04

  check 5, "the frame flag is down and the length counter silenced"
  lda APU_SEEN
  and #$41
  expect_a $00
  jmp StatusPass

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

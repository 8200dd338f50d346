; A $4017 write with bit 6 (the inhibit) set clears the frame-interrupt flag
; and withdraws the frame interrupt; one with bit 6 clear leaves the flag.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

IRQS = $10

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta IRQS
  lda #$80
  sta $2000       ; NMI on, for WaitFrames

  check 1, "the frame interrupt raises $4015 bit 6"
  lda #$00
  sta $4017
  lda #2
  jsr WaitFrames
  lda $4015
  and #$40
  expect_a $40

  check 2, "$4017 = $40 clears the flag"
  lda #$00
  sta $4017
  lda #2
  jsr WaitFrames
  lda #$40
  sta $4017
  lda $4015
  and #$40
  expect_a $00

  check 3, "and withdraws the interrupt request"
  cli
  nop
  nop
  sei
  lda IRQS
  expect_a 0

  check 4, "$4017 = $C0 clears the flag too"
  lda #$00
  sta $4017
  lda #2
  jsr WaitFrames
  lda #$C0
  sta $4017
  lda $4015
  and #$40
  expect_a $00

  check 5, "$4017 = $00 leaves a raised flag"
  lda #$00
  sta $4017
  lda #2
  jsr WaitFrames
  lda #$00
  sta $4017
  lda $4015
  and #$40
  expect_a $40

  check 6, "with I clear the frame interrupt is taken"
  cli
  lda #2
  jsr WaitFrames
  sei
  lda #$40
  sta $4017
  lda IRQS
  beq :+
  lda #1
: expect_a 1
  jmp StatusPass

irq:
  pha
  inc IRQS
  lda $4015       ; acknowledges the frame interrupt
  pla
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

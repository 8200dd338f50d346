; MMC5: only bit 7 of $5204 enables the line interrupt. A program that
; writes $40 there and clears I takes no interrupt.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $50, $00, 0,0,0,0,0,0,0,0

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
  lda #$40
  sta $4017        ; no frame interrupt
  lda #$80
  sta $2000        ; NMI on, for WaitFrames
  lda #20
  sta $5203        ; line 20: every frame while enabled

  check 1, "$5204 = $7F enables nothing"
  lda #$7F
  sta $5204
  cli
  lda #3
  jsr WaitFrames
  sei
  lda IRQS
  expect_a 0

  check 2, "$5204 = $80 enables the line interrupt"
  lda #$80
  sta $5204
  cli
  lda #3
  jsr WaitFrames
  sei
  lda IRQS
  beq :+
  lda #1
: expect_a 1
  jmp StatusPass

irq:
  pha
  inc IRQS
  lda $5204        ; acknowledges the line interrupt
  pla
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

; Where the processor polls for interrupts: at the end of an instruction's
; second-to-last cycle. CLI, SEI and PLP change I in their last cycle, after
; the poll, so an IRQ waits one instruction after CLI or PLP and one more
; gets in after SEI; RTI restores I before its poll. An NMI enabled during
; vertical blank comes after the next instruction, and one that comes up
; before BRK pushes P takes over the BRK.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"
.include "exact_delay.inc"

SEEN_X    = $10   ; X when the IRQ came
SEEN_P    = $11   ; P as the IRQ entry pushed it
NMI_X     = $12
NMI_P     = $13
NMI_COUNT = $14
BRK_COUNT = $15
TMP_X     = $16

; Leaves the frame interrupt pending with I set.
ArmIrq:
  sei
  lda #$00
  sta $4017
  ldy #24
  jsr Delay
  lda #$FF
  sta SEEN_X
  rts

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta $2000
  sta NMI_COUNT
  sta BRK_COUNT

  check 1, "CLI: the IRQ comes after the next instruction"
  jsr ArmIrq
  ldx #0
  cli
  ldx #1
  ldx #2
  sei
  lda SEEN_X
  expect_a 1

  check 2, "CLI then SEI: the IRQ comes after SEI with I pushed set"
  jsr ArmIrq
  ldx #0
  cli
  sei
  ldx #1
  lda SEEN_X
  expect_a 0
  lda SEEN_P
  and #$04
  expect_a $04

  check 3, "PLP clearing I: the IRQ comes after the next instruction"
  jsr ArmIrq
  lda #0
  pha
  ldx #0
  plp
  ldx #1
  ldx #2
  sei
  lda SEEN_X
  expect_a 1

  check 4, "RTI clearing I: the IRQ comes before the next instruction"
  jsr ArmIrq
  lda #>after_rti
  pha
  lda #<after_rti
  pha
  lda #0
  pha
  ldx #0
  rti
after_rti:
  ldx #1
  ldx #2
  sei
  lda SEEN_X
  expect_a 0

  check 5, "NMI enabled in vertical blank: after the next instruction"
  lda #$40
  sta $4017       ; no frame interrupts from here on
  jsr WaitVBlankUnread
  ldx #0
  lda #$80
  sta $2000
  ldx #1
  ldx #2
  lda NMI_X
  expect_a 1

  check 6, "an NMI before BRK pushes P takes the BRK over"
  jsr WaitVBlankUnread
  lda #0
  sta NMI_COUNT
  lda #$80
  sta $2000
  brk
  nop
  lda BRK_COUNT
  expect_a 0
  lda NMI_COUNT
  expect_a 1

  check 7, "the P it pushed has B set"
  lda NMI_P
  and #$10
  expect_a $10
  jmp StatusPass

nmi:
  stx NMI_X
  pha
  tsx
  lda $0102,x
  sta NMI_P
  inc NMI_COUNT
  lda #0
  sta $2000
  pla
  rti

; The IRQ/BRK vector: a BRK that reaches it is counted; an IRQ records X
; and the P it pushed, and acknowledges the frame interrupt.
irq_or_brk:
  stx TMP_X
  pha
  tsx
  lda $0102,x
  and #$10
  beq :+
  inc BRK_COUNT
  pla
  rti
: lda $0102,x
  sta SEEN_P
  lda TMP_X
  sta SEEN_X
  lda $4015
  pla
  rti

.segment "VECTORS"
  .word nmi, reset, irq_or_brk

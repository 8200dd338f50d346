; A halting opcode stops the processor for good: nothing after it runs, and
; not even an NMI is taken. The program gives no verdict.
.setcpu "6502X"
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  check 1, "the halt"
  lda #$80
  sta $2000       ; NMIs on: the handler would fail the program
  .byte $02
  jmp StatusPass

nmi:
  jmp StatusFail
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

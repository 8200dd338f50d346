; Bytes a cheat code can change: every pass copies a program byte read as
; data ($8000) to $10 and an instruction's operand ($800B, fetched as part
; of the instruction) to $11, so a test sees each through the codes active
; at the time. The addresses are fixed by the layout below.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
data:             ; $8000
  .byte $11
reset:            ; $8001
  sei
  ldx #$FF
  txs
loop:             ; $8005
  lda data        ; $8005-$8007
  sta $10         ; $8008-$8009
  lda #$22        ; $800A, its operand at $800B
  sta $11
  jmp loop
nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

; A cartridge with battery-backed RAM that counts frames at $6000 (low byte)
; and $6001 (high byte) and shows a blue backdrop. The desktop end-to-end test
; ends the application with a signal and looks for the stored save.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $02, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$00
  sta $2000
  sta $2001
wait1:
  bit $2002
  bpl wait1
wait2:
  bit $2002
  bpl wait2
  lda #$3F            ; backdrop colour: blue
  sta $2006
  lda #$00
  sta $2006
  lda #$12
  sta $2007
  lda #$00
  sta $2006
  sta $2006
  lda #$0A
  sta $2001

frame:
  bit $2002
  bpl frame
  inc $6000
  bne held
  inc $6001
held:
  bit $2002
  bmi held
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

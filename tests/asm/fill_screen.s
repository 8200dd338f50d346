; Fills the screen with one colour: the backdrop is red ($16) while pad
; button A is up and green ($2A) while it is held. Used by the desktop
; application's end-to-end test to see the picture and a key reach the game.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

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
  lda #$0A            ; background on, also in the leftmost 8 pixels
  sta $2001

frame:
  bit $2002           ; wait for vertical blank
  bpl frame
  lda #$01            ; latch the pad, then read button A
  sta $4016
  lda #$00
  sta $4016
  lda $4016
  and #$01
  tax
  lda colours,x
  ldy #$3F
  sty $2006
  ldy #$00
  sty $2006
  sta $2007
  lda #$00            ; scroll back to the top-left
  sta $2006
  sta $2006
  sta $2005
  sta $2005
held:
  bit $2002           ; let vertical blank pass before the next frame
  bmi held
  jmp frame

nmi:
irq:
  rti

.segment "RODATA"
colours:
  .byte $16, $2A

.segment "VECTORS"
  .word nmi, reset, irq

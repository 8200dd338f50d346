; A picture that only pad button A moves on: while A is held a counter in RAM
; goes up once a frame, and every 32 frames held the backdrop takes the next
; of four colours (red, green, blue, white). Without A the picture stands
; still, so a restored machine state or a rewind shows by its colour alone.
; Used by the desktop application's end-to-end test of save states and
; rewind.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "ZEROPAGE"
steps: .res 1

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$00
  sta $2000
  sta $2001
  sta steps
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
  beq show
  inc steps
show:
  lda steps           ; colour number: steps / 32, of four
  lsr
  lsr
  lsr
  lsr
  lsr
  and #$03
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
  .byte $16, $2A, $12, $30

.segment "VECTORS"
  .word nmi, reset, irq

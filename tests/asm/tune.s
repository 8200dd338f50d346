; A short tune on pulse 1: three notes of 12 frames and a fourth held for
; 45 frames, then silence. The timing comes from a delay loop of about one
; frame's processor time per count, so only the processor is needed.
; Pulse 1 plays duty 2 at volume 15 with the length counter held, and the
; sweep register's bit 3 set so no period is silenced.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "ZEROPAGE"
frames: .res 1
middle: .res 1

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$01
  sta $4015
  lda #$BF
  sta $4000
  lda #$08
  sta $4001
  ldx #0
next_note:
  lda notes,x
  sta $4002
  lda notes+1,x
  sta $4003
  lda notes+2,x
  jsr wait_frames
  inx
  inx
  inx
  cpx #notes_end - notes
  bne next_note
  lda #$00
  sta $4015
done:
  jmp done

; Waits about A frames: 23 passes of a 1289-cycle loop, 29647 cycles, per
; frame. Keeps X.
wait_frames:
  sta frames
@frame:
  lda #23
  sta middle
@middle:
  ldy #0
@inner:
  dey
  bne @inner
  dec middle
  bne @middle
  dec frames
  bne @frame
  rts

nmi:
irq:
  rti

.segment "RODATA"
; Timer period (low byte, then high bits with length entry 1) and frames.
notes:
  .byte <380, (>380) | $08, 12
  .byte <253, (>253) | $08, 12
  .byte <190, (>190) | $08, 12
  .byte <284, (>284) | $08, 45
notes_end:

.segment "VECTORS"
  .word nmi, reset, irq

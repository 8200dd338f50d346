; VRC7 sound on board 85, channel 0 on the custom instrument, in segments of
; 30 frames:
;   0. the console's reference tone (console_reference.inc)
;   1. the carrier alone (the modulator at total level 63): a sine,
;      frequency number 329 in octave 5 (49716 x 329 / 2^14 = 998.3 Hz),
;      volume 0 (the loudest)
;   2. the modulator at total level 0: the same pitch with overtones
;   3. key off: the carrier releases at rate 15 into silence
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $50, $50, 0,0,0,0,0,0,0,0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta FRAME_COUNT
  lda #$80
  sta $2000          ; the NMI counts the frames (frames.inc)
  jsr ConsoleReference
  lda #$00
  sta $E000          ; sound on
  ldx #0
@write:
  lda writes,x
  cmp #$FF
  beq @wait
  sta $9010
  jsr delay
  lda writes+1,x
  sta $9030
  jsr delay
  inx
  inx
  bne @write
@wait:
  lda #30
  jsr FramesWait
  inx
  lda writes,x
  cmp #$FE
  bne @write
done:
  jmp done

; At least 42 cycles between writes to the chip.
delay:
  ldy #10
@loop:
  dey
  bne @loop
  rts

; Register, value pairs; $FF waits 30 frames, $FE ends.
writes:
  .byte $00, $21, $01, $21, $02, $3F, $03, $00, $04, $F0, $05, $F0, $06, $00, $07, $0F
  .byte $30, $00, $10, $49, $20, $1B, $FF
  .byte $02, $00, $FF
  .byte $20, $0B, $FF, $FE

.include "frames.inc"
.include "console_reference.inc"

irq:
  rti

.segment "VECTORS"
  .word FramesNmi, reset, irq

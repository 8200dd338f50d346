; Sunsoft 5B sound on board 69, in segments of 30 frames:
;   0. the console's reference tone (console_reference.inc)
;   1. square A alone, period 56 (1789773 / (32 x 56) = 998.8 Hz), volume 12
;   2. the same at volume 15
;   3. the noise alone on channel A, noise period 1, volume 12
;   4. square B, period 56, on the envelope: shape $0E (a triangle), period 16
;   5. silence (every channel at volume 0)
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $50, $40, 0,0,0,0,0,0,0,0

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
  ldx #0
@write:
  lda writes,x
  cmp #$FF
  beq @wait
  sta $C000
  lda writes+1,x
  sta $E000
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

; Register, value pairs; $FF waits 30 frames, $FE ends.
writes:
  .byte 0, 56, 1, $00, 7, $3E, 8, 12, $FF
  .byte 8, 15, $FF
  .byte 6, 1, 7, $37, 8, 12, $FF
  .byte 8, 0, 2, 56, 3, 0, 11, 16, 12, 0, 13, $0E, 7, $3D, 9, $10, $FF
  .byte 9, 0, $FF, $FE

.include "frames.inc"
.include "console_reference.inc"

irq:
  rti

.segment "VECTORS"
  .word FramesNmi, reset, irq

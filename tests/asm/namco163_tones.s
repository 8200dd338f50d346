; Namco 163 sound on board 19, in segments of 30 frames:
;   0. the console's reference tone (console_reference.inc)
;   1. channel 7 alone (one channel enabled): a 16-sample square wave
;      (8 samples of 15, 8 of 0) at volume 15, frequency $2248:
;      1789773 x $2248 / (15 x 1 x $10000 x 16) = 998.7 Hz
;   2. two channels enabled, channel 6 at volume 0, channel 7 at twice the
;      frequency ($4490): it is updated every other slot, so the same pitch,
;      and shown half the time
;   3. sound off through $E000 bit 6
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $30, $10, 0,0,0,0,0,0,0,0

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
  sta $E000          ; sound on, program bank 0 at $8000
  lda #$80           ; address 0, auto-increment
  sta $F800
  ldx #0
@wave:
  lda wave,x
  sta $4800
  inx
  cpx #8
  bne @wave
  lda #$F8           ; channel 7's registers at $78, auto-increment
  sta $F800
  ldx #0
@regs:
  lda channel7,x
  sta $4800
  inx
  cpx #8
  bne @regs
  jsr wait_30

  lda #$F0           ; channel 6 at $70: silent, channel 7 twice as fast
  sta $F800
  ldx #0
@ch6:
  lda channel6,x
  sta $4800
  inx
  cpx #16
  bne @ch6
  jsr wait_30

  lda #$40
  sta $E000
done:
  jmp done

wait_30:
  lda #30
  jmp FramesWait

; Samples 0-7 are 15 and 8-15 are 0 (two to a byte, low nibble first).
wave:
  .byte $FF, $FF, $FF, $FF, $00, $00, $00, $00
; Frequency $002248, phase 0, length 16 (256 - $F0), wave at 0, one channel
; ($7F bits 4-6 = 0) at volume 15.
channel7:
  .byte $48, $00, $22, $00, $F0, $00, $00, $0F
; Channel 6 at volume 0, then channel 7 at $004490 with two channels.
channel6:
  .byte $00, $00, $00, $00, $F0, $00, $00, $00
  .byte $90, $00, $44, $00, $F0, $00, $00, $1F

.include "frames.inc"
.include "console_reference.inc"

irq:
  rti

.segment "VECTORS"
  .word FramesNmi, reset, irq

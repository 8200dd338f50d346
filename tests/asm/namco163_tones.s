; Namco 163 sound on board 19, in segments of 30 frames:
;   1. channel 7 alone (one channel enabled): a 16-sample square wave
;      (8 samples of 15, 8 of 0) at volume 15, frequency $800
;   2. two channels enabled, channel 6 at volume 0: channel 7 gets half the
;      updates and half the DAC's time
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

  lda #$F0           ; channel 6 at $70: all zero but its wave length
  sta $F800
  ldx #0
@ch6:
  lda channel6,x
  sta $4800
  inx
  cpx #8
  bne @ch6
  lda #$7F
  sta $F800
  lda #$1F           ; two channels, channel 7 volume 15
  sta $4800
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
; Frequency $000800, phase 0, length 16 (256 - $F0), wave at 0, one channel
; ($7F bits 4-6 = 0) at volume 15.
channel7:
  .byte $00, $00, $08, $00, $F0, $00, $00, $0F
channel6:
  .byte $00, $00, $00, $00, $F0, $00, $00, $00

.include "frames.inc"

irq:
  rti

.segment "VECTORS"
  .word FramesNmi, reset, irq

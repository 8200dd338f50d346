; MMC5 sound on board 5, in segments of 30 frames:
;   0. the console's reference tone (console_reference.inc)
;   1. pulse 1, duty 2, constant volume 15, period 111 (998.8 Hz)
;   2. pulse 2, duty 1, constant volume 15, period 111 (pulse 1 off)
;   3. the PCM in write mode: a square between $F0 and $10, each half a
;      timed loop that reads the level from $A000 or $A002 and stores it
;      into $5011
;   4. the same loop in read mode ($5010 = $81): the reads set the level,
;      the stores are ignored
;   5. a read of $A001 ($00) raises the PCM interrupt; its handler finds the
;      flag in $5010 and goes back to write mode, and two frames later the
;      square plays on at about twice the pitch (half the loop); without
;      the flag it stays silent
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $50, $00, 0,0,0,0,0,0,0,0

.segment "DATA"
  .byte $F0, $00, $10

.segment "CODE"
FLAG = $10
DELAY = $11
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta FRAME_COUNT
  sta FLAG
  lda #$80
  sta $2000          ; the NMI counts the frames (frames.inc)
  lda #$40
  sta $4017          ; no frame interrupt
  jsr ConsoleReference
  lda #$82
  sta $5115          ; ROM bank 2 (the PCM's bytes) at $A000
  lda #$03
  sta $5015
  lda #$BF
  sta $5000
  lda #111
  sta $5002
  lda #$00
  sta $5003
  jsr wait_30

  lda #$00
  sta $5015          ; pulse 1 off: its length is cleared
  lda #$02
  sta $5015
  lda #$7F
  sta $5004
  lda #111
  sta $5006
  lda #$00
  sta $5007
  jsr wait_30

  lda #$00
  sta $5015
  lda #160
  sta DELAY
  jsr pcm_square_30

  lda #$81
  sta $5010          ; read mode, interrupt on
  jsr pcm_square_30

  cli
  lda $A001          ; the end of the sample: the interrupt
  lda #2
  jsr FramesWait     ; taken at the latest by the next line
  sei
  lda FLAG
  cmp #1
  bne done
  lda #78
  sta DELAY
  jsr pcm_square_30
  lda #0
  sta $5011
done:
  jmp done

; 30 frames of a square: $A000 and $A002 in turn through $5011, DELAY
; counts of a 5-cycle loop after each.
pcm_square_30:
  lda #30
  clc
  adc FRAME_COUNT
  sta $12
@period:
  lda $A000
  sta $5011
  ldx DELAY
@high:
  dex
  bne @high
  lda $A002
  sta $5011
  ldx DELAY
@low:
  dex
  bne @low
  lda $12
  cmp FRAME_COUNT
  bne @period
  rts

wait_30:
  lda #30
  jmp FramesWait

.include "frames.inc"
.include "console_reference.inc"

irq:
  pha
  lda $5010
  bpl @none
  lda #$00
  sta $5010          ; write mode, interrupt off
  lda #1
  bne @put
@none:
  lda #2
@put:
  sta FLAG
  pla
  rti

.segment "VECTORS"
  .word FramesNmi, reset, irq

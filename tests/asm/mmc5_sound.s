; MMC5 sound on board 5, in segments of 30 frames:
;   1. pulse 1, duty 2, constant volume 15, period 253
;   2. pulse 2, duty 1, constant volume 15, period 253 (pulse 1 off)
;   3. the PCM in write mode at 200
;   4. the PCM in read mode with its interrupt: a read of $A000 ($F0) sets
;      the level; a read of $A001 ($00) raises the interrupt, whose handler
;      reads $5010 (bit 7 set) and, back in write mode, puts 64 (96 when
;      the flag was missing) into the PCM
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $50, $00, 0,0,0,0,0,0,0,0

.segment "DATA"
  .byte $F0, $00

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
  lda #$40
  sta $4017          ; no frame interrupt
  lda #$82
  sta $5115          ; ROM bank 2 (the PCM's bytes) at $A000
  lda #$03
  sta $5015
  lda #$BF
  sta $5000
  lda #253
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
  lda #253
  sta $5006
  lda #$00
  sta $5007
  jsr wait_30

  lda #$00
  sta $5015
  lda #200
  sta $5011
  jsr wait_30

  lda #$81
  sta $5010          ; read mode, interrupt on
  lda $A000
  jsr wait_15
  cli
  lda $A001
  jsr wait_15
  sei
done:
  jmp done

wait_15:
  lda #15
  jmp FramesWait
wait_30:
  lda #30
  jmp FramesWait

.include "frames.inc"

irq:
  pha
  txa
  pha
  lda $5010
  bmi @flag
  lda #96
  bne @put
@flag:
  lda #64
@put:
  ldx #$00
  stx $5010
  sta $5011
  pla
  tax
  pla
  rti

.segment "VECTORS"
  .word FramesNmi, reset, irq

; The sample channel at its fastest rate (54 cycles a bit) for 60 frames,
; then its slowest (428), looping a sample of $0F bytes: four bits up and
; four down, a wave of 8 bits (4143 Hz, then 523 Hz).
; tests/apu/programs_test.cpp measures the pitches.
.include "sound.inc"

.segment "CODE"
main:
  lda #$4F                 ; loop, fastest rate
  sta $4010
  lda #$20
  sta $4011
  lda #$00                 ; the sample at $C000
  sta $4012
  lda #$01                 ; 17 bytes
  sta $4013
  lda #$10
  sta $4015
  lda #60
  jsr wait_until
  lda #$40                 ; loop, slowest rate
  sta $4010
done:
  jmp done

irq:
  rti

.segment "SAMPLE"
  .repeat 17
  .byte $0F
  .endrepeat

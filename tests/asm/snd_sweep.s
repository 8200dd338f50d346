; Pulse 2 swept up from timer period 100 (divider period 7, shift 1) until
; the target passes $7FF and mutes it; from frame 60 pulse 1 swept down from
; period 1000 (shift 2, pulse 1's one's complement) until below 8.
; tests/apu/programs_test.cpp measures the periods.
.include "sound.inc"

.segment "CODE"
main:
  lda #$03
  sta $4015
  lda #$BF                 ; duty 2, held, volume 15
  sta $4004
  lda #$F1                 ; sweep on, divider period 7, up, shift 1
  sta $4005
  lda #100
  sta $4006
  lda #$00
  sta $4007
  lda #60
  jsr wait_until
  lda #$BF
  sta $4000
  lda #$FA                 ; sweep on, divider period 7, down, shift 2
  sta $4001
  lda #<1000
  sta $4002
  lda #>1000
  sta $4003
done:
  jmp done

irq:
  rti

; One triangle note at timer period 253 (220 Hz) whose length is its
; linear counter: 24, reloaded at the first quarter frame and silent 24
; quarter frames later (100 ms); the length counter (30 half frames) would
; last longer. tests/apu/programs_test.cpp measures it.
.include "sound.inc"

.segment "CODE"
main:
  lda #$04
  sta $4015
  lda #$18                 ; control clear, linear counter 24
  sta $4008
  lda #253
  sta $400A
  lda #$F8                 ; length 30 half frames
  sta $400B
done:
  jmp done

irq:
  rti

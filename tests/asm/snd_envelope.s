; Pulse 1 plays A (timer period 253) with a decaying envelope of divider
; period 5: volume 15 falling by one every six quarter frames, silent after
; 91 quarter frames (379 ms). tests/apu/programs_test.cpp measures it.
.include "sound.inc"

.segment "CODE"
main:
  lda #$01
  sta $4015
  lda #$85                 ; duty 2, envelope, divider period 5
  sta $4000
  lda #$08                 ; sweep off
  sta $4001
  lda #253
  sta $4002
  lda #$08                 ; length 254 half frames, longer than the decay
  sta $4003
done:
  jmp done

irq:
  rti

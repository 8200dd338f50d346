; Constant-volume noise at volume 0 for 60 frames (a game's "silence"
; write, $30: no sound), then at volume 15 for 60 frames, then off.
; tests/apu/programs_test.cpp measures the levels.
.include "sound.inc"

.segment "CODE"
main:
  lda #$08
  sta $4015
  lda #$30                 ; held, constant volume 0
  sta $400C
  lda #$04                 ; long mode, 64 cycles a clock
  sta $400E
  lda #$08
  sta $400F
  lda #60
  jsr wait_until
  lda #$3F                 ; held, constant volume 15
  sta $400C
  lda #120
  jsr wait_until
  lda #$00
  sta $4015
done:
  jmp done

irq:
  rti

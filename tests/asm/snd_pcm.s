; Sound through $4011 alone with the sample channel disabled: a square wave
; of levels 0 and 64, 1017 processor cycles a period (1760 Hz), written by a
; timed loop with the NMI off. tests/apu/programs_test.cpp measures it.
.include "sound.inc"

.segment "CODE"
main:
  lda #$00
  sta $2000                ; no NMI: nothing breaks the loop's timing
  sta $4015
  .align 256               ; the branches stay within one page
pcm:
  lda #$40                 ; 2
  sta $4011                ; 4
  ldx #100                 ; 2
@high:
  dex                      ; 100 x 2
  bne @high                ; 99 x 3 + 2
  lda #$00                 ; 2
  sta $4011                ; 4
  ldx #100                 ; 2
@low:
  dex
  bne @low                 ; 499 again
  jmp pcm                  ; 3: 17 + 2 x 500 = 1017 cycles

irq:
  rti

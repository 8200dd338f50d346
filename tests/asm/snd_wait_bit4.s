; A sample driver that waits on $4015 bit 4: start a 17-byte sample at the
; fastest rate, wait while bit 4 is set, start it again, counting the starts
; for 60 frames into $0300-$0301. On the console each pass lasts until the
; last byte is fetched, 16 x 8 x 54 = 6912 cycles: about 258 starts a
; second. tests/apu/programs_test.cpp checks the count and the sound.
.include "sound.inc"

.segment "ZEROPAGE"
starts: .res 2

.segment "CODE"
main:
  lda #$0F                 ; no loop, no interrupt, fastest rate
  sta $4010
  lda #$40
  sta $4011
  lda #$00
  sta $4012
  lda #$01
  sta $4013
  sta starts               ; the first start below
  lda #0
  sta starts + 1
  lda #$10
  sta $4015
poll:
  lda frame
  cmp #60
  beq finish
  lda $4015
  and #$10
  bne poll
  lda #$10
  sta $4015
  inc starts
  bne poll
  inc starts + 1
  jmp poll
finish:
  lda starts
  sta $0300
  lda starts + 1
  sta $0301
done:
  jmp done

irq:
  rti

.segment "SAMPLE"
  .repeat 9
  .byte $F0, $0F
  .endrepeat

; The sample interrupt: a 17-byte sample at the fastest rate with $4010 bit
; 7 set; the handler counts interrupts (60 frames' worth into $0300-$0301),
; keeps the $4015 value it read ($0302, bit 7 set) and the one after its
; $4015 write ($0303, bit 7 clear), and starts the sample again.
; tests/apu/programs_test.cpp checks them.
.include "sound.inc"

.segment "ZEROPAGE"
irqs: .res 2

.segment "CODE"
main:
  lda #$8F                 ; interrupt, no loop, fastest rate
  sta $4010
  lda #$00
  sta $4012
  lda #$01
  sta $4013
  sta irqs + 1             ; becomes 0 below
  dec irqs + 1
  lda #0
  sta irqs
  lda #$10
  sta $4015
  cli
wait:
  lda frame
  cmp #60
  bne wait
  sei
  lda irqs
  sta $0300
  lda irqs + 1
  sta $0301
done:
  jmp done

irq:
  pha
  lda $4015
  sta $0302
  lda #$10                 ; acknowledges the interrupt and starts again
  sta $4015
  lda $4015
  sta $0303
  inc irqs
  bne @out
  inc irqs + 1
@out:
  pla
  rti

.segment "SAMPLE"
  .repeat 9
  .byte $AA, $55
  .endrepeat

; The smallest program of ours: writes a known pattern into work RAM and
; stops in a loop. Used to check that the build assembles test programs.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
reset:
  sei
  ldx #$FF
  txs
  ldx #0
fill:
  txa
  sta $0300,x
  inx
  bne fill
  lda #$42
  sta $00
done:
  jmp done
nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

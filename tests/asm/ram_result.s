; A program in the older style that keeps its result code in work RAM ($F0
; and $F8; 1 = passed) and shows it only on the screen.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
reset:
  sei
  ldx #$FF
  txs
  lda #1
  sta $F0
  sta $F8
done:
  jmp done
nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

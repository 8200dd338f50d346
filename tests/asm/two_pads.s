; Reads both pads once per frame; used by the web page test and the libretro
; core's test to tell player 1 from player 2.
;
; $0300 + n:    the pad 1 byte read in the n-th vertical-blank NMI (n from 0)
; $0400 + n:    the pad 2 byte read in the same NMI
;               bit 0 A, 1 B, 2 Select, 3 Start, 4 Up, 5 Down, 6 Left, 7 Right
; $0010:        number of NMIs taken (wraps at 256)

PPUCTRL = $2000
PAD1    = $4016
PAD2    = $4017

count   = $10
buttons = $11

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
reset:
  sei
  ldx #$FF
  txs
  lda #0
  sta count
  lda #$80          ; NMI at vertical blank
  sta PPUCTRL
idle:
  jmp idle

nmi:
  pha
  txa
  pha
  lda #1            ; latch both pads
  sta PAD1
  lda #0
  sta PAD1
  ldx #8
read1:
  lda PAD1
  lsr a
  ror buttons       ; the first bit read (A) ends in bit 0
  dex
  bne read1
  ldx count
  lda buttons
  sta $0300,x
  ldx #8
read2:
  lda PAD2
  lsr a
  ror buttons
  dex
  bne read2
  ldx count
  lda buttons
  sta $0400,x
  inc count
  pla
  tax
  pla
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

; Reads pad 1 once per frame and keeps a boot counter in battery RAM; used
; through the runner's --input, --dump-ram and the save file.
;
; $6000:        incremented once at every start (battery-backed)
; $0300 + n:    the pad 1 byte read in the n-th vertical-blank NMI (n from 0),
;               bit 0 A, 1 B, 2 Select, 3 Start, 4 Up, 5 Down, 6 Left, 7 Right
; $0010:        number of NMIs taken (wraps at 256)

PPUCTRL = $2000
PAD1    = $4016

count   = $10
buttons = $11

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $02, $00, 0,0,0,0,0,0,0,0   ; battery

.segment "CODE"
reset:
  sei
  ldx #$FF
  txs
  lda #0
  sta count
  inc $6000
  lda #$80          ; NMI at vertical blank
  sta PPUCTRL
idle:
  jmp idle

nmi:
  pha
  txa
  pha
  lda #1            ; latch the pad
  sta PAD1
  lda #0
  sta PAD1
  ldx #8
read:
  lda PAD1
  lsr a
  ror buttons       ; the first bit read (A) ends in bit 0
  dex
  bne read
  ldx count
  lda buttons
  sta $0300,x
  inc count
  pla
  tax
  pla
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

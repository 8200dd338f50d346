; Values at the edges of what the console's registers reach, held across
; frame boundaries so that a machine state taken there holds them:
;  - the sample-loop bit of $4010 set (the sound unit keeps it as written);
;  - the picture address walked past $3FFF by $2007 increments (it counts on
;    in 16 bits; only 14 of them address the picture memory);
;  - sprite 0 at y = 239 in 8x16 mode with its pixels in the lowest row of
;    the lower tile, so the line of its hit is 255, below the picture.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
OAMDATA   = $2004
PPUADDR   = $2006
PPUDATA   = $2007

.segment "CODE"
reset:
  sei
  ldx #$FF
  txs
  lda #$4F
  sta $4010             ; sample loop on, fastest rate
@wait:
  bit PPUSTATUS
  bpl @wait
  lda #0
  sta OAMADDR
  lda #239
  sta OAMDATA           ; y
  lda #0
  sta OAMDATA           ; tiles 0 and 1 of table $0000
  sta OAMDATA           ; attributes
  sta OAMDATA           ; x
  lda #$24              ; 8x16 sprites, +32 increments
  sta PPUCTRL
  lda #$10
  sta PPUMASK           ; sprites on
frame:
@vbl:
  bit PPUSTATUS
  bpl @vbl
  lda #$3F
  sta PPUADDR
  lda #$F0
  sta PPUADDR
  ldx #4
@walk:
  lda PPUDATA           ; $3FF0 + 4 x 32: past $3FFF
  dex
  bne @walk
  jmp frame

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .res 16 + 7, 0        ; tile 0, and tile 1 up to its last row
  .byte $FF             ; tile 1, row 7: the sprite's only pixels

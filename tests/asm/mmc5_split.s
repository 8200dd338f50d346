; An MMC5 split with 8x8 sprites: the background is drawn from the pattern
; set written last. Each vertical blank writes set A ($5120 = bank 0: tile 1
; in colour 1); at the sprite-0 hit (line 100) the program writes set B
; ($5128 = bank 8: tile 1 in colour 2), and the lines from there on show it.
; Name table $2000: tile 1 everywhere, attributes 0. Palette group 0: $16
; $2A $12 on a black backdrop. Sprite 0: y 99, x 0, tile 1.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
APUFRAME  = $4017
MMC5_CHR_MODE = $5101
MMC5_CHR_A0   = $5120
MMC5_CHR_B0   = $5128

.segment "HEADER"
  .byte "NES", $1A, 2, 2, $51, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$40
  sta APUFRAME
  lda #0
  sta PPUCTRL
  sta PPUMASK
  lda #3
  sta MMC5_CHR_MODE     ; 1 KB pattern windows
  lda #$FF
  ldx #0
@hide:
  sta $0200,x
  inx
  bne @hide
  lda #99
  sta $0200
  lda #1
  sta $0201
  lda #0
  sta $0202
  sta $0203
@vbl:
  bit PPUSTATUS
  bpl @vbl
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
@palette:
  lda palette_data,x
  sta PPUDATA
  inx
  cpx #4
  bne @palette
  lda #$20
  sta PPUADDR
  lda #$00
  sta PPUADDR
  lda #1
  ldx #0
  ldy #4
@nt:
  sta PPUDATA
  inx
  bne @nt
  dey
  bne @nt
  lda #$23
  sta PPUADDR
  lda #$C0
  sta PPUADDR
  lda #0
  ldx #64
@attr:
  sta PPUDATA
  dex
  bne @attr
  lda #>$0200
  sta OAMDMA
frame:
  lda #0
  sta MMC5_CHR_A0       ; set A written last: colour 1
  sta PPUCTRL
  sta PPUSCROLL
  sta PPUSCROLL
  lda #$1E
  sta PPUMASK           ; sprite 0 (x 0) hits in the shown left column
@hit_clear:
  bit PPUSTATUS
  bvs @hit_clear
@hit:
  bit PPUSTATUS
  bvc @hit
  lda #8
  sta MMC5_CHR_B0       ; set B written last: colour 2
@wait:
  bit PPUSTATUS
  bpl @wait
  jmp frame

nmi:
irq:
  rti

.segment "RODATA"
palette_data:
  .byte $0F, $16, $2A, $12

.segment "CHARS"
  ; bank 0: tile 1 every pixel colour 1
  .res 16, 0
  .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, 0,0,0,0,0,0,0,0
  .res $2000 - 32, 0
  ; bank 8: tile 1 every pixel colour 2
  .res 16, 0
  .byte 0,0,0,0,0,0,0,0, $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF

.segment "VECTORS"
  .word nmi, reset, irq

; The MMC5 line interrupt: $5203 = 100 requests the interrupt as line 100
; begins, and the handler turns the background off there, so lines 0-99
; show the background (colour 1, $16) and lines 100-239 the backdrop ($0F).
; Each vertical blank turns it on again and enables the interrupt.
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
MMC5_IRQ_LINE = $5203
MMC5_IRQ      = $5204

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
  lda #100
  sta MMC5_IRQ_LINE
  cli
frame:
  lda #0
  sta PPUCTRL
  sta PPUSCROLL
  sta PPUSCROLL
  lda #$80
  sta MMC5_IRQ
  lda #$0A
  sta PPUMASK           ; background only
  bit PPUSTATUS
@wait:
  bit PPUSTATUS
  bpl @wait
  jmp frame

irq:
  pha
  lda #0
  sta PPUMASK
  lda MMC5_IRQ          ; acknowledges
  pla
nmi:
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

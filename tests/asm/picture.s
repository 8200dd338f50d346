; Draws a known still picture, used end to end through the runner's --png.
;
; Backdrop colour $21. Background palette 0: $16 $2A $12; palette 1: $27
; $19 $38. Sprite palette 0: $30 $30 $30.
; Name table row 2, columns 2-5: tiles 1, 2, 3, 4. The attribute byte gives
; columns 4-5 of rows 2-3 palette 1, the rest palette 0.
;   tile 1: every pixel colour 1      tile 2: every pixel colour 2
;   tile 3: every pixel colour 3      tile 4: left half colour 1, right half 3
; Sprite 0: y 99 (lines 100-107), x 100, tile 0 of the pattern table at
; $1000, every pixel colour 1, in front.
; Pixels 0-7 of every line are shown; the scroll is 0.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
reset:
  sei
  ldx #$FF
  txs
  lda #0
  sta PPUCTRL
  sta PPUMASK

  ; Sprite memory image at $0200: sprite 0, the others hidden below the picture.
  lda #$FF
  ldx #0
hide:
  sta $0200,x
  inx
  bne hide
  lda #99
  sta $0200
  lda #0
  sta $0201
  sta $0202
  lda #100
  sta $0203

  ; Work in vertical blank.
wait:
  bit PPUSTATUS
  bpl wait

  ; Palette.
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
palette:
  lda palette_data,x
  sta PPUDATA
  inx
  cpx #palette_end - palette_data
  bne palette

  ; Name table: clear $2000-$23FF, then the four tiles and the attribute.
  lda #$20
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldy #4
  ldx #0
clear:
  sta PPUDATA
  inx
  bne clear
  dey
  bne clear

  lda #$20
  sta PPUADDR
  lda #$42          ; row 2, column 2
  sta PPUADDR
  ldx #1
tiles:
  stx PPUDATA
  inx
  cpx #5
  bne tiles

  lda #$23
  sta PPUADDR
  lda #$C1          ; attribute byte of columns 4-7, rows 0-3
  sta PPUADDR
  lda #$10          ; bottom-left quadrant (columns 4-5, rows 2-3): palette 1
  sta PPUDATA

  lda #2
  sta OAMDMA

  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #$08          ; sprites from the pattern table at $1000, no NMI
  sta PPUCTRL
  lda #$1E          ; background and sprites on, also in pixels 0-7
  sta PPUMASK

done:
  jmp done

nmi:
irq:
  rti

palette_data:
  .byte $21, $16, $2A, $12    ; backdrop, background palette 0
  .byte $21, $27, $19, $38    ; background palette 1
  .byte $21, $21, $21, $21
  .byte $21, $21, $21, $21
  .byte $21, $30, $30, $30    ; sprite palette 0
palette_end:

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  ; Pattern table 0: tile 0 empty, tiles 1-4 as described above.
  .res 16, $00
  .res 8, $FF               ; tile 1: low plane set
  .res 8, $00
  .res 8, $00               ; tile 2: high plane set
  .res 8, $FF
  .res 8, $FF               ; tile 3: both planes
  .res 8, $FF
  .res 8, $FF               ; tile 4: low plane everywhere, high plane right half
  .res 8, $0F
  .res $1000 - 5 * 16, $00
  ; Pattern table 1: tile 0 every pixel colour 1.
  .res 8, $FF
  .res 8, $00
  .res $1000 - 16, $00

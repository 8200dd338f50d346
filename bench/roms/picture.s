; Picture load on the MMC3 board: both name tables full of varied tiles and
; attributes, scrolled in both directions every frame; 64 moving sprites
; (8x8, some flipped, some behind the background), many of them on the same
; lines; one MMC3 pattern bank switch per frame for the background and one
; for the sprites; two pulse channels and the triangle playing.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
SQ1_VOL   = $4000
SQ1_LO    = $4002
SQ1_HI    = $4003
SQ2_VOL   = $4004
SQ2_LO    = $4006
SQ2_HI    = $4007
TRI_LINEAR = $4008
TRI_LO    = $400A
TRI_HI    = $400B
SND_CHN   = $4015
FRAMECTL  = $4017
BANK_SELECT = $8000
BANK_DATA   = $8001
MIRRORING   = $A000

CTRL_BASE = $88          ; NMI on, sprites from $1000, background from $0000

.segment "HEADER"
  ; 2 x 16 KB program, 4 x 8 KB pattern, mapper 4, vertical mirroring.
  .byte "NES", $1A, 2, 4, $41, $00, 0,0,0,0,0,0,0,0

.segment "ZEROPAGE"
frame:    .res 1
scroll_x: .res 1
scroll_y: .res 1
nt_high:  .res 1   ; name-table select bit 0 for the horizontal wrap
ready:    .res 1
tmp:      .res 1
note:     .res 1

.segment "OAM"
oam: .res 256

.segment "BSS"
speeds: .res 64

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta PPUCTRL
  sta PPUMASK
  lda #$40
  sta FRAMECTL
  lda #0
  sta MIRRORING          ; vertical: name tables side by side

  ; Both name tables with their attributes: tile (x * 3 + y * 5) & $FF,
  ; attribute bytes from a running count.
  lda #$20
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldy #0                 ; row within all 60 rows of the two tables
nt_rows:
  ldx #0
nt_cols:
  stx tmp
  tya
  asl a
  asl a
  clc
  adc tmp                ; y * 4 + x
  adc tmp
  adc tmp                ; y * 4 + x * 3 (+ y, close enough)
  sta PPUDATA
  inx
  cpx #32
  bne nt_cols
  iny
  cpy #30
  bne :+
  jsr attributes         ; end of the first table
:
  cpy #60
  bne nt_rows
  jsr attributes         ; end of the second table

  ; Palette: 32 entries.
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
pal:
  lda palette,x
  sta PPUDATA
  inx
  cpx #32
  bne pal

  ; 64 sprites spread over the picture, eight to a band of lines.
  ldx #0
  ldy #0
sprites:
  tya
  and #$07
  asl a
  asl a
  asl a
  asl a
  asl a                  ; (n & 7) * 32 for x
  sta tmp
  tya
  lsr a
  lsr a
  lsr a                  ; n / 8 for the band
  asl a
  asl a
  asl a
  asl a
  asl a
  adc #16
  sta oam,x              ; y
  tya
  sta oam+1,x            ; tile
  and #$C3               ; flips, palette, and every 4th behind
  sta oam+2,x
  lda tmp
  sta oam+3,x            ; x
  tya
  and #$03
  clc
  adc #1
  sta speeds,y
  inx
  inx
  inx
  inx
  iny
  cpy #64
  bne sprites

  ; Sound: two pulses and the triangle held on.
  lda #$0F
  sta SND_CHN
  lda #$BF               ; duty 2, held, volume 15
  sta SQ1_VOL
  lda #$7A
  sta SQ2_VOL
  lda #$FF
  sta TRI_LINEAR
  lda #$08
  sta SQ1_HI
  sta SQ2_HI
  sta TRI_HI

  ; Rendering on from the next vertical blank.
  lda #CTRL_BASE
  sta PPUCTRL
  lda #$1E
  sta PPUMASK
  cli

main:
  lda #0
  sta ready
wait:
  lda ready
  beq wait
  ; Move the sprites: each by its own speed, to the right and down.
  ldx #0
  ldy #0
move:
  lda oam+3,x
  clc
  adc speeds,y
  sta oam+3,x
  lda oam,x
  adc #1
  cmp #239
  bcc :+
  lda #0
:
  sta oam,x
  inx
  inx
  inx
  inx
  iny
  cpy #64
  bne move
  ; A new note every 16 frames.
  lda frame
  and #$0F
  bne main
  inc note
  lda note
  and #$1F
  tax
  lda notes,x
  sta SQ1_LO
  lsr a
  sta SQ2_LO
  sta TRI_LO
  jmp main

; 64 attribute bytes at the current address.
attributes:
  ldx #0
:
  txa
  eor frame
  sta PPUDATA
  inc frame
  inx
  cpx #64
  bne :-
  rts

nmi:
  pha
  txa
  pha
  lda #>oam
  sta OAMDMA
  inc frame
  ; One background bank switch (R0, 2 KB at $0000) and one sprite bank
  ; switch (R2, 1 KB at $1000) per frame.
  lda #0
  sta BANK_SELECT
  lda frame
  and #$0E
  sta BANK_DATA
  lda #2
  sta BANK_SELECT
  lda frame
  and #$1F
  sta BANK_DATA
  ; Scroll right by 2 and down by 1 pixel per frame.
  lda scroll_x
  clc
  adc #2
  sta scroll_x
  bcc :+
  lda nt_high
  eor #1
  sta nt_high
:
  ldx scroll_y
  inx
  cpx #240
  bcc :+
  ldx #0
:
  stx scroll_y
  bit PPUSTATUS
  lda scroll_x
  sta PPUSCROLL
  lda scroll_y
  sta PPUSCROLL
  lda #CTRL_BASE
  ora nt_high
  sta PPUCTRL
  lda #1
  sta ready
  pla
  tax
  pla
irq:
  rti

.segment "RODATA"
palette:
  .byte $0F, $16, $2A, $12,  $0F, $27, $19, $38,  $0F, $01, $21, $31,  $0F, $07, $17, $27
  .byte $0F, $30, $16, $26,  $0F, $1A, $2A, $3A,  $0F, $14, $24, $34,  $0F, $11, $21, $3C
notes:
  .byte $FD, $EF, $E1, $D5, $C9, $BD, $B3, $A9, $9F, $96, $8E, $86, $7E, $77, $70, $6A
  .byte $64, $5E, $59, $54, $4F, $4B, $46, $42, $3F, $3B, $38, $34, $31, $2F, $2C, $29

.segment "VECTORS"
  .word nmi, reset, irq

; 32 KB of patterns: every tile of every 1 KB bank has its own mix of both
; bit planes, so all four colours appear and no two banks look alike.
.segment "CHARS"
  .repeat 2048, t
    .repeat 8, r
      .byte ((t * 13) ^ (r * 29) ^ (t >> 3)) & $FF
    .endrepeat
    .repeat 8, r
      .byte ((t * 7) + (r * 51) + (t >> 5)) & $FF
    .endrepeat
  .endrepeat

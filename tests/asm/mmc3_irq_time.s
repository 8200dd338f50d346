; The MMC3 counter's interrupt comes at about dot 260 of its line (cycle
; 87), not at the end: with latch 99 the counter runs out on line 98, and
; the handler's $2006 split to $2400 (tile 0 everywhere: the backdrop) lands
; after dot 256 of that line, so line 99 is drawn from the split: lines 0-98
; show tile 1 of $2000 ($16), lines 99-239 the backdrop ($0F). Each vertical
; blank (the NMI) scrolls home and re-arms the counter.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
APUFRAME  = $4017
MMC3_SELECT  = $8000
MMC3_MIRROR  = $A000
MMC3_LATCH   = $C000
MMC3_RELOAD  = $C001
MMC3_DISABLE = $E000
MMC3_ENABLE  = $E001

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $40, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$40
  sta APUFRAME
  sta MMC3_DISABLE
  lda #0
  sta MMC3_SELECT
  sta MMC3_MIRROR
  sta PPUCTRL
  sta PPUMASK
wait:
  bit PPUSTATUS
  bpl wait
  ldx #$3F
  stx PPUADDR
  ldx #$00
  stx PPUADDR
  lda #$0F
  sta PPUDATA
  lda #$16
  sta PPUDATA
  ; name table $2000: tile 1 everywhere, attributes 0
  lda #$20
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldy #4
  ldx #0
  lda #1
: sta PPUDATA
  inx
  bne :-
  dey
  bne :-
  lda #$23
  sta PPUADDR
  lda #$C0
  sta PPUADDR
  lda #0
  ldx #64
: sta PPUDATA
  dex
  bne :-
  lda #99
  sta MMC3_LATCH
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #$88              ; sprites from $1000: the fetches that clock the counter
  sta PPUCTRL
  lda #$0A
  sta PPUMASK
  cli
idle:
  jmp idle

nmi:
  pha
  lda #$88
  sta PPUCTRL           ; name table $2000 again
  lda #$0A
  sta PPUMASK
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  sta MMC3_RELOAD
  sta MMC3_ENABLE
  pla
  rti

irq:
  pha
  lda #$04
  sta PPUADDR
  lda #$00
  sta PPUADDR           ; the split: name table $2400, all tile 0
  sta MMC3_DISABLE      ; acknowledge
  pla
  rti

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .res 16, 0
  .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, 0,0,0,0,0,0,0,0
